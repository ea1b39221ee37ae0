level 2
@I n3.q
