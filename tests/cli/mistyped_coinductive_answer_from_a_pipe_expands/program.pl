:- coinductive(s/1).
s(f(X)) :- s(X).
