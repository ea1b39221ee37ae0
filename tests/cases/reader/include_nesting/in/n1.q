level 1
@I n2.q
