first
@i "sub.q" trailing text ignored
last
@i
@i  "" 
@i missing.q
