level 9
@I n10.q
