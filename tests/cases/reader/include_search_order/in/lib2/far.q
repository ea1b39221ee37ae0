int far_from_lib2;
