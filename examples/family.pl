% A family database: facts, and rules that join them.
%
% Tom's grandchildren:
%
%   $ build/zelko -workers 1 examples/family.pl 'grandparent(tom, C)' </dev/null
%   Program is guarded.
%   solution: 2 grandparent(tom,ann)
%   number of requested solutions reached; continue [y/n/number]? solution: 2 grandparent(tom,pat)
%   number of requested solutions reached; continue [y/n/number]? 
%
% Two steps each: one chose Tom's child (bob or liz), one chose bob's child;
% liz has no children, so that branch ends without an answer.
%
% A query may hold several goals; a solution prints them joined by the two
% characters /n (not a line break):
%
%   $ build/zelko -workers 1 examples/family.pl 'parent(P, C), female(C)' </dev/null
%   Program is guarded.
%   solution: 1 parent(tom,liz)/nfemale(liz)
%   number of requested solutions reached; continue [y/n/number]? solution: 1 parent(bob,pat)/nfemale(pat)
%   number of requested solutions reached; continue [y/n/number]? solution: 1 parent(bob,ann)/nfemale(ann)
%   number of requested solutions reached; continue [y/n/number]? 
%
% Once parent(P, C) has chosen C, the goal female(C) is ground and is settled
% by its fact at once, without a step of its own.
%
% The rules here do not recurse. A recursive ancestor rule over these facts
% is rejected by the guardedness check: see unguarded.pl.
parent(tom, bob).
parent(tom, liz).
parent(bob, ann).
parent(bob, pat).
parent(pat, jim).
male(tom).
male(bob).
male(jim).
female(liz).
female(ann).
female(pat).
father(F, C) :- parent(F, C), male(F).
mother(M, C) :- parent(M, C), female(M).
grandparent(G, C) :- parent(G, P), parent(P, C).
