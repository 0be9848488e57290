% Coinductive streams. A predicate declared coinductive may describe infinite
% objects; before zelko unfolds one of its goals it asks whether to, showing
% the goal, the whole tree (a goal with open choices is marked ?, an applied
% clause as goal->[body goals]) and the bindings the unfolding would make.
% y (or an empty line) unfolds, n closes that goal, and a tree whose goal was
% closed with nothing applied to it is dropped.
%
% An infinite stream of bits. Answer y once, then n to both streams that
% start with a 0 and with a 1:
%
%   $ printf 'y\nn\nn\n' | build/zelko -workers 1 examples/streams.pl 'bits(X)'
%   Program is guarded.
%   expand coinductive node bits(v93) in p0->[bits(v93)?] with each substitution from list [{v93 -> cons(v99,v100)}] [y/n]?
%   expand coinductive node bits(v118) in bits(cons(0,v118))->[bit(0),bits(v118)?] with each substitution from list [{v118 -> cons(v128,v129)}] [y/n]?
%   expand coinductive node bits(v122) in bits(cons(1,v122))->[bit(1),bits(v122)?] with each substitution from list [{v122 -> cons(v132,v133)}] [y/n]?
%
% A stream that is eventually periodic: a 1, then zeros for ever. Answer y
% twice, then n:
%
%   $ printf 'y\ny\nn\n' | build/zelko -workers 1 examples/streams.pl 'onezeros(X)'
%   Program is guarded.
%   expand coinductive node zeros(v98) in onezeros(cons(1,v98))->[zeros(v98)?] with each substitution from list [{v98 -> cons(0,v105)}] [y/n]?
%   expand coinductive node zeros(v108) in zeros(cons(0,v108))->[zeros(v108)?] with each substitution from list [{v108 -> cons(0,v115)}] [y/n]?
%   expand coinductive node zeros(v118) in zeros(cons(0,v118))->[zeros(v118)?] with each substitution from list [{v118 -> cons(0,v125)}] [y/n]?
%
% Neither run prints a solution, and both end with status 0 once every branch
% is closed. A solution is a finished derivation, and an infinite stream has
% none: every y adds one more cell. Do not end the answers with y (or leave
% them out): with nothing left to read every question counts as y and the
% unfolding goes on for ever.
%
% The start tree's root prints as p0 (it has no name). Later trees are
% copies, and a copy leaves out a node whose only content is one applied
% clause with one body goal, so p0 is gone from the second question on. The
% questions about the tail come only after bit(B) has been settled (both
% ways, 0 and 1): zelko expands goals of ordinary, inductive, predicates
% before coinductive ones.
:- coinductive(bits/1).
bits(cons(B, S)) :- bit(B), bits(S).
bit(0).
bit(1).

:- coinductive(zeros/1).
zeros(cons(0, S)) :- zeros(S).
onezeros(cons(1, S)) :- zeros(S).
