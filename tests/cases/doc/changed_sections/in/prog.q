@ One.
@c int a;
@ Two.
@c int b;
@ Three, the old text.
@ Four.
@ Five.
