level 6
@I n7.q
