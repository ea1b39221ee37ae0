level 4
@I n5.q
