level 5
@I n6.q
