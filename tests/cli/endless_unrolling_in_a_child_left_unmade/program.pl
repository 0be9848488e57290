% Expanding r(X,W) makes a child per clause of r. One is first tried in a
% dry run in scratch, to be left unmade if it cannot be solved, and that
% run meets the endless unrolling of r(Z, Z) before any copy does. The
% message names the goal of the child copied then, with the Ids of a run
% without the shortcut (and of zelko-view), not the scratch copy's.
r(b, Y).
r(X, X) :- r(Z, Z).
p(c, c).
