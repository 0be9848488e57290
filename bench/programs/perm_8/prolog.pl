% All permutations of a 8-element list.
perm(nil, nil).
perm(L, cons(H, T)) :- sel(H, L, R), perm(R, T).
sel(X, cons(X, T), T).
sel(X, cons(H, T), cons(H, R)) :- sel(X, T, R).
