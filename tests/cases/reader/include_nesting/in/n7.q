level 7
@I n8.q
