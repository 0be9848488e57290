p(a).
:- dynamic(foo).
