% Prolog's classic left-recursive path program, which the guardedness check
% rejects before any query runs.
%
%   $ build/zelko -workers 1 examples/path.pl 'path(a, Y)' </dev/null
%   non guarded program. goal path(v25,v30) in path [(path:1), (path:1), (path:1)] is unguarded.
%
% The status is 1. (path:1) is the first clause of path, applied three times
% over without taking anything apart: its body calls path(X, Z) with fresh
% variables, nothing smaller than the head. The relation is finite, but the
% check looks at the shape of the terms, not at the facts. Counting the
% steps in an extra argument makes the program guarded, and zelko then
% answers it, left recursion and all (see graph.pl):
%
%   path(X, Y, s(N)) :- path(X, Z, N), edge(Z, Y).
edge(a, b).
edge(b, c).
path(X, Y) :- path(X, Z), edge(Z, Y).
path(X, Y) :- edge(X, Y).
