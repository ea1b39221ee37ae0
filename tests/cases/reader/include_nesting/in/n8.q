level 8
@I n9.q
