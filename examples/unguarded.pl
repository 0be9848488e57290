% A program that the guardedness check rejects, and why.
%
%   $ build/zelko -workers 1 examples/unguarded.pl 'ancestor(tom, Y)' </dev/null
%   non guarded program. goal ancestor(v77,v73) in path [(ancestor:2), (ancestor:2), (ancestor:2)] is unguarded.
%
% The status is 1 and the query is not run. Before any query, zelko follows
% the derivations below the head of every clause. The second ancestor clause
% calls ancestor(Z, Y): fresh variables, nothing smaller than the head's
% ancestor(X, Y). Along the path shown (the second clause of ancestor, three
% times) the same call comes back with no constructor peeled off any
% argument, so nothing guarantees that unfolding it ever stops. The goal
% names the loop's first call; v77 and v73 are its variables (a variable
% prints as v and a number).
%
% The family is finite, so the loop does end in fact, but the check looks at
% the shape of the terms, not at the facts. Counting the generations, as
% graph.pl counts edges, makes the program acceptable:
%
%   ancestor(X, Y, s(z)) :- parent(X, Y).
%   ancestor(X, Y, s(N)) :- parent(X, Z), ancestor(Z, Y, N).
%
% -guardcheck=false skips the check, but does not help here: the head
% ancestor(X, Y) matches every ancestor goal, so zelko applies the clause
% again and again until it gives up with an error (status 1), after a few
% seconds and much memory.
parent(tom, bob).
parent(bob, ann).
ancestor(X, Y) :- parent(X, Y).
ancestor(X, Y) :- parent(X, Z), ancestor(Z, Y).
