% Three options that shape what is reported: -sorted, -solutions and
% -maxsubstitutions. The program has three answers: go(left, s(s(z))) takes
% 4 steps, go(right, z) and go(right, w) take 2 each.
%
% By default solutions print as they arrive, each followed by the question:
%
%   $ build/zelko -workers 1 examples/options.pl 'go(D, X)' </dev/null
%   Program is guarded.
%   solution: 4 go(left,s(s(z)))
%   number of requested solutions reached; continue [y/n/number]? solution: 2 go(right,z)
%   number of requested solutions reached; continue [y/n/number]? solution: 2 go(right,w)
%   number of requested solutions reached; continue [y/n/number]? 
%
% The 4-step answer arrives first: after the first step the left tree has a
% single way on at each step, and a worker follows such a chain by itself
% (up to ten steps) before it returns to the queue, where the right tree
% waits.
%
% -sorted prints solutions in ascending order of steps. It can only hold a
% solution back until the next question, so ask for the question after 3
% solutions with -solutions 3:
%
%   $ build/zelko -workers 1 -sorted -solutions 3 examples/options.pl 'go(D, X)' </dev/null
%   Program is guarded.
%   solution: 2 go(right,z)
%   solution: 2 go(right,w)
%   solution: 4 go(left,s(s(z)))
%   number of requested solutions reached; continue [y/n/number]? 
%
% -maxsubstitutions 3 drops every tree with more than 3 steps, so the left
% answer is not printed. It still counts as a solution, and the question
% that follows it is still asked:
%
%   $ build/zelko -workers 1 -maxsubstitutions 3 examples/options.pl 'go(D, X)' </dev/null
%   Program is guarded.
%   number of requested solutions reached; continue [y/n/number]? solution: 2 go(right,z)
%   number of requested solutions reached; continue [y/n/number]? solution: 2 go(right,w)
%   number of requested solutions reached; continue [y/n/number]? 
go(left, X) :- a(X).
go(right, X) :- b(X).
a(s(Y)) :- a2(Y).
a2(s(Y)) :- a3(Y).
a3(z).
b(z).
b(w).
