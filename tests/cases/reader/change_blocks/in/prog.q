limbo
@ First section.
alpha   
beta
gamma
delta
@ Second.
tab	
end
