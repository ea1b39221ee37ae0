book.out book.idx book.scn: prog.q
