byCar(auckland, hamilton).
byCar(hamilton, raglan).
byCar(valmont, saarbruecken).
byCar(valmont, metz).
byTrain(metz, frankfurt).
byTrain(saarbruecken, frankfurt).
byTrain(metz, paris).
byTrain(saarbruecken, paris).
byPlane(frankfurt, bangkok).
byPlane(frankfurt, singapore).
byPlane(paris, losAngeles).
byPlane(bangkok, auckland).
byPlane(singapore, auckland).
byPlane(losAngeles, auckland).
travel(S, D, byCar(S, D)) :- byCar(S, D).
travel(S, D, byTrain(S, D)) :- byTrain(S, D).
travel(S, D, byPlane(S, D)) :- byPlane(S, D).
travel(S, D, byCar(S, I, R)) :- byCar(S, I), travel(I, D, R).
travel(S, D, byTrain(S, I, R)) :- byTrain(S, I), travel(I, D, R).
travel(S, D, byPlane(S, I, R)) :- byPlane(S, I), travel(I, D, R).
