@ Plain.
@* Group.
@*2 Deeper.
@** Top.
@ Code: @c
x = 5;  1234567*9
@*
After a bare star.
@*   7   Seven.
