in1;
in2;
