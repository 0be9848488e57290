:- coinductive(odd/1).
even(z).
even(s(X)) :- odd(X).
odd(s(X)) :- even(X).
