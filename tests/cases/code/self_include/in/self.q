@ A source that includes itself.
@c
x;
@i self.q
