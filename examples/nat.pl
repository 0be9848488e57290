% Peano numbers: z is a number, and so is the successor s(X) of a number X.
%
% Run from the top of the source tree (answers y, y, n):
%
%   $ printf 'y\ny\nn\n' | build/zelko -workers 1 examples/nat.pl 'nat(X)'
%   Program is guarded.
%   solution: 1 nat(z)
%   number of requested solutions reached; continue [y/n/number]? solution: 2 nat(s(z))
%   number of requested solutions reached; continue [y/n/number]? solution: 3 nat(s(s(z)))
%   number of requested solutions reached; continue [y/n/number]? 
%
% There are infinitely many answers; zelko asks after each one whether to go
% on. y (or an empty line) goes on, n stops, a number shows that many more
% before the next question. The number after "solution:" counts the
% expansion steps that led to the answer: each step chose a clause for a goal
% and bound the goal's variables.
%
% The check at the start passes: in nat(s(X)) :- nat(X) the recursive call's
% argument X is smaller than the head's s(X).
nat(z).
nat(s(X)) :- nat(X).
