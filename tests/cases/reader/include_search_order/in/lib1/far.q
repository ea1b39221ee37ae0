int far_from_lib1;
