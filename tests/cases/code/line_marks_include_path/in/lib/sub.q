in;
