@ Include files found in each place.
@c
@i sub/part.q
