int only2_from_lib2;
