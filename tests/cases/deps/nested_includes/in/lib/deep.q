@ Found through DRUXINPUTS.
@d DEEP 0
