% Lists, written with the constructor cons(Head, Tail) and the empty list nil
% (the language has no list syntax of its own).
%
% Every way to split a list into two:
%
%   $ build/zelko -workers 1 examples/lists.pl 'append(X, Y, cons(a, cons(b, nil)))' </dev/null
%   Program is guarded.
%   solution: 1 append(nil,cons(a,cons(b,nil)),cons(a,cons(b,nil)))
%   number of requested solutions reached; continue [y/n/number]? solution: 2 append(cons(a,nil),cons(b,nil),cons(a,cons(b,nil)))
%   number of requested solutions reached; continue [y/n/number]? solution: 3 append(cons(a,cons(b,nil)),nil,cons(a,cons(b,nil)))
%   number of requested solutions reached; continue [y/n/number]? 
%
% Reversing a list with an accumulator:
%
%   $ build/zelko -workers 1 examples/lists.pl 'reverse(cons(a, cons(b, cons(c, nil))), R)' </dev/null
%   Program is guarded.
%   solution: 1 reverse(cons(a,cons(b,cons(c,nil))),cons(c,cons(b,cons(a,nil))))
%   number of requested solutions reached; continue [y/n/number]? 
%
% The members of a list:
%
%   $ build/zelko -workers 1 examples/lists.pl 'member(X, cons(a, cons(b, cons(c, nil))))' </dev/null
%   Program is guarded.
%   solution: 1 member(c,cons(a,cons(b,cons(c,nil))))
%   number of requested solutions reached; continue [y/n/number]? solution: 1 member(a,cons(a,cons(b,cons(c,nil))))
%   number of requested solutions reached; continue [y/n/number]? solution: 1 member(b,cons(a,cons(b,cons(c,nil))))
%   number of requested solutions reached; continue [y/n/number]? 
%
% Standard input is empty here, so every question reads an empty answer and
% the search goes on until nothing is left to try; then zelko ends by itself.
%
% Each member takes one step, yet c comes first. The search hands out the
% tree with the fewest steps, and here the tree that still has open choices
% has 0 steps, so it is expanded (a, then b, then c) before the answers a and b
% waiting in the queue are looked at. When an expansion leaves exactly one tree
% that can still succeed, as the last one (c) does, the worker goes on with
% it itself instead of queueing it, and so reports c at once. Among trees with
% equal counts the queue's heap decides: a before b.
append(nil, L, L).
append(cons(H, T), L, cons(H, R)) :- append(T, L, R).

reverse(L, R) :- rev(L, nil, R).
rev(nil, A, A).
rev(cons(H, T), A, R) :- rev(T, cons(H, A), R).

member(X, cons(X, T)).
member(X, cons(H, T)) :- member(X, T).
