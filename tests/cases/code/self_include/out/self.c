/*1:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:1*//*2:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:2*//*3:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:3*//*4:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:4*//*5:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:5*//*6:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:6*//*7:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:7*//*8:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:8*//*9:*/
#line 2 "self.q"

x;
#line 1 "self.q"
/*:9*//*10:*/
#line 2 "self.q"

x;/*:10*/
