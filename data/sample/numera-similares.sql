/* Numbers the reference drugs of each formula so that a product can pick one. */
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE f INTEGER;
DECLARE s INTEGER;
DECLARE prev INTEGER = -1;
DECLARE k INTEGER = 0;
BEGIN
    FOR SELECT frm_codigo, sim_codigo FROM zz_formula_sim ORDER BY frm_codigo, sim_codigo INTO :f, :s DO
    BEGIN
        IF (f <> prev) THEN k = 0;
        UPDATE zz_formula_sim SET seq = :k WHERE frm_codigo = :f AND sim_codigo = :s;
        k = k + 1;
        prev = f;
    END
    UPDATE zz_formula z SET frm_nsim = (SELECT COUNT(*) FROM zz_formula_sim s WHERE s.frm_codigo = z.frm_codigo);
END^
SET TERM ; ^
COMMIT;
