int z; /* from the change file's include */
