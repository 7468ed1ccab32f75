Select Similar.sim_codigo, Similar.sim_nome  From Similar
Left join Laboratorio on  (Laboratorio.Lab_Codigo = Similar.sim_codigo_Lab)
Order By Similar.sim_nome