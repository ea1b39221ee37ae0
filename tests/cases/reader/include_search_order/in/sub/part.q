@i common.q
@i near.q
@i far.q
@i only2.q
@i /nonexistent/abs.q
