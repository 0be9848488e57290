isnumber(zero).
isnumber(s(X)) :- isnumber(X).
lessthanequal(zero, X) :- isnumber(X).
lessthanequal(s(X), s(Y)) :- lessthanequal(X, Y).
less(zero, s(X)) :- isnumber(X).
less(s(X), s(Y)) :- less(X, Y).
app(nil, L, L).
app(cons(H, T), L, cons(H, R)) :- app(T, L, R).
partition(cons(X, Xs), Y, cons(X, Ls), Bs) :- lessthanequal(X, Y), partition(Xs, Y, Ls, Bs).
partition(cons(X, Xs), Y, Ls, cons(X, Bs)) :- less(Y, X), partition(Xs, Y, Ls, Bs).
partition(nil, Y, nil, nil).
quicksort(cons(X, Xs), Ys) :- partition(Xs, X, Littles, Bigs), quicksort(Littles, Ls), quicksort(Bigs, Bs), app(Ls, cons(X, Bs), Ys).
quicksort(nil, nil).
