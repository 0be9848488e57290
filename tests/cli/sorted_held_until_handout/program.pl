go(right, X) :- b(X).
go(left, X) :- c(X).
b(z).
c(s(Y)) :- d(Y).
c(t(Y)) :- d(Y).
d(z).
d(w).
