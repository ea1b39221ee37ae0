int near_from_lib1;
