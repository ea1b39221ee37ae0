@ @c
a = @<Outer @<Inner@>@>;
