p(f(X), A) :- p(Y, g(A, A)).
q(s(X)) :- q(X).
r :- q(s(s(s(s(s(z)))))).
