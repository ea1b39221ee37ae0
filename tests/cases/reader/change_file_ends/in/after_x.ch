@x


