top
@i n1.q
after
