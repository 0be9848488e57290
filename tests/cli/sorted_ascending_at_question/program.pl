go(left, X) :- a(X).
go(right, X) :- b(X).
a(s(Y)) :- a2(Y).
a2(s(Y)) :- a3(Y).
a3(z).
b(z).
b(w).
