% Paths in a graph, with a left-recursive rule: a path of N+1 edges is a path
% of N edges followed by one more edge. The third argument counts the edges.
%
%   a -> b -> c -> d -> e, and a -> d
%
% Prolog's depth-first search, which tries the first clause first, never
% answers path(a, Y, N): it calls path(a, Z, N1), then path(a, Z2, N2), and so
% on for ever, and never reaches the second clause. zelko always expands the
% tree with the fewest steps, so every answer comes in the end.
%
% The paths of two edges from a:
%
%   $ build/zelko -workers 1 examples/graph.pl 'path(a, Y, s(s(z)))' </dev/null
%   Program is guarded.
%   solution: 1 path(a,c,s(s(z)))
%   number of requested solutions reached; continue [y/n/number]? solution: 1 path(a,e,s(s(z)))
%   number of requested solutions reached; continue [y/n/number]? 
%
% The lengths of the paths from a to d. The search space is infinite (N can
% always be larger), so -maxsubstitutions 6 stops it after 6 steps:
%
%   $ build/zelko -workers 1 -maxsubstitutions 6 examples/graph.pl 'path(a, d, N)' </dev/null
%   Program is guarded.
%   solution: 1 path(a,d,s(z))
%   number of requested solutions reached; continue [y/n/number]? solution: 2 path(a,d,s(z))
%   number of requested solutions reached; continue [y/n/number]? solution: 5 path(a,d,s(s(s(z))))
%   number of requested solutions reached; continue [y/n/number]? solution: 6 path(a,d,s(s(s(z))))
%   number of requested solutions reached; continue [y/n/number]? 
%
% Each length comes twice, from two different trees. For length 1: in one,
% the first step set N to s(z); in the other, it set N to s(N1), and a later
% step set N1 to z. zelko reports every solved tree, not distinct answers.
%
% The counter is what makes the program acceptable. Without it,
% path(X, Y) :- path(X, Z), edge(Z, Y). is rejected by the guardedness check
% (nothing gets smaller from one call to the next), and with the check off
% zelko stops with an error: the head path(X, Y) matches every path goal, so
% the clause would be applied without end.
edge(a, b).
edge(b, c).
edge(c, d).
edge(a, d).
edge(d, e).
path(X, Y, s(N)) :- path(X, Z, N), edge(Z, Y).
path(X, Y, s(z)) :- edge(X, Y).
