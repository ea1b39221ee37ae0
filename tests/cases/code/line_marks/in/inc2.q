deep;
