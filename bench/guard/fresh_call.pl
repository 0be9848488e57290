p(s(X)) :- p(Y).
