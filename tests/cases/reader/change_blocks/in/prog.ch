junk before
@X
alpha
BETA
GAMMA
@Y two lines
new alpha
@Z
@x
tab
@y
TAB
@z
