% Fair search: every answer comes after finitely many steps, whatever the
% order of the clauses and goals. Here the recursive clause comes first and
% its body starts with the recursive call, the order in which Prolog's
% depth-first search loops for ever on list(L) and prints nothing (with the
% two list clauses swapped it prints nil and then one-element lists only,
% since nat(X) never runs out of answers).
%
%   $ printf '5\nn\n' | build/zelko -workers 1 examples/fair.pl 'list(L)'
%   Program is guarded.
%   solution: 1 list(nil)
%   number of requested solutions reached; continue [y/n/number]? solution: 3 list(cons(z,nil))
%   solution: 4 list(cons(s(z),nil))
%   solution: 5 list(cons(z,cons(z,nil)))
%   solution: 5 list(cons(s(s(z)),nil))
%   solution: 6 list(cons(s(z),cons(z,nil)))
%   number of requested solutions reached; continue [y/n/number]? 
%
% zelko keeps every partial derivation in one queue and always goes on with
% the one with the fewest steps, so lists of every length and content turn
% up, a few steps apart. The answer 5 asks for five more solutions before
% the next question.
list(cons(X, L)) :- list(L), nat(X).
list(nil).
nat(z).
nat(s(X)) :- nat(X).
