level 3
@I n4.q
